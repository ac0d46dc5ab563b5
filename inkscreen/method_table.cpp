// The constant method table. A row whose operations are missing belongs to
// a method that is not available; planes naming it fail set-up with
// ERR_PARAM.
#include "method.h"
#include "methods/coefficient_table.h"
#include "methods/dot_history.h"
#include "methods/fixed_threshold.h"
#include "methods/ordered_dither.h"
#include "methods/paired_plane.h"

const MethodDescriptor kMethodTable[kMethodCount] = {
    /* 0 ordered dither */
    {kMethodKindPlane, OrderedDitherInit, OrderedDitherBinarize, OrderedDitherClose,
     OrderedDitherExport, nullptr, nullptr},
    /* 1 ordered dither */
    {kMethodKindPlane, OrderedDitherInit, OrderedDitherBinarize, OrderedDitherClose,
     OrderedDitherExport, nullptr, nullptr},
    /* 2 fixed-threshold diffusion, even levels */
    {kMethodKindPlane, FixedThresholdInit, FixedThresholdBinarize, FixedThresholdClose, nullptr,
     nullptr, nullptr},
    /* 3 fixed-threshold diffusion, swapped levels */
    {kMethodKindPlane, FixedThresholdInit, FixedThresholdBinarize, FixedThresholdClose, nullptr,
     nullptr, nullptr},
    /* 4 dot-history diffusion */
    {kMethodKindPlane, HistoryDiffusionInit, HistoryDiffusionBinarize, HistoryDiffusionClose,
     nullptr, nullptr, nullptr},
    /* 5 coefficient-table diffusion */
    {kMethodKindPlane, CoefficientTableInit, CoefficientTableBinarize, CoefficientTableClose,
     nullptr, nullptr, nullptr},
    /* 6 paired-plane diffusion */
    {kMethodKindComponent, nullptr, nullptr, PairedPlaneClose, nullptr, PairedPlaneInitComponent,
     PairedPlaneBinarizeComponent},
};
