// The step kernels of dot-history diffusion. When the quantiser has at most
// three steps and the plane's tables keep every sum inside 16 bits, a pixel
// tests its sum against the limits of its history instead of looking up a
// quantiser entry, and the limits of the next pixel are chosen among the few
// histories its dot can lead to while the sum is still being formed. The
// chain each pixel waits for then holds compares and selects, no load.
#pragma once

#include <cstdint>

#include "dot_history.h"

// Plans state->steps from the quantiser and the tone, threshold, gate and
// noise tables already in the state, allocates the noise run and sets the
// step kernels; false, with nothing changed but steps.stepSet = -1, when the
// tables do not allow them.
bool ChooseHistoryStepKernels(HistoryDiffusionState *state, int32_t maxWidth, int32_t bits);
