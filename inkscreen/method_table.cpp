// The constant method table. A row whose operations are missing belongs to
// a method that is not available; planes naming it fail set-up with
// ERR_PARAM.
#include "method.h"
#include "methods/coefficient_table.h"
#include "methods/dot_history.h"
#include "methods/fixed_threshold.h"
#include "methods/ordered_dither.h"
#include "methods/paired_plane.h"

// Rows in MethodIndex order.
const MethodDescriptor kMethodTable[kMethodCount] = {
    /* kMethodOrderedDither */
    {kMethodKindPlane, OrderedDitherInit, OrderedDitherBinarize, OrderedDitherClose,
     OrderedDitherExport, nullptr, nullptr},
    /* kMethodOrderedDitherAlternate */
    {kMethodKindPlane, OrderedDitherInit, OrderedDitherBinarize, OrderedDitherClose,
     OrderedDitherExport, nullptr, nullptr},
    /* kMethodFixedThresholdEven */
    {kMethodKindPlane, FixedThresholdInit, FixedThresholdBinarize, FixedThresholdClose, nullptr,
     nullptr, nullptr},
    /* kMethodFixedThresholdSwapped */
    {kMethodKindPlane, FixedThresholdInit, FixedThresholdBinarize, FixedThresholdClose, nullptr,
     nullptr, nullptr},
    /* kMethodDotHistory */
    {kMethodKindPlane, HistoryDiffusionInit, HistoryDiffusionBinarize, HistoryDiffusionClose,
     nullptr, nullptr, nullptr},
    /* kMethodCoefficientTable */
    {kMethodKindPlane, CoefficientTableInit, CoefficientTableBinarize, CoefficientTableClose,
     nullptr, nullptr, nullptr},
    /* kMethodPairedPlane */
    {kMethodKindComponent, nullptr, nullptr, PairedPlaneClose, nullptr, PairedPlaneInitComponent,
     PairedPlaneBinarizeComponent},
};
