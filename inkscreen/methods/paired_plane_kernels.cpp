// The six paired-plane kernels: dot widths 1, 2 and 4, each direction.
#include "paired_plane_kernel.h"

bool PairKernelsFor(int32_t bitsPerDot, PairKernel kernels[2]) {
    using pairkernel::PairKernelRun;
    switch (bitsPerDot) {
        case 1:
            kernels[0] = PairKernelRun<1, false>;
            kernels[1] = PairKernelRun<1, true>;
            return true;
        case 2:
            kernels[0] = PairKernelRun<2, false>;
            kernels[1] = PairKernelRun<2, true>;
            return true;
        case 4:
            kernels[0] = PairKernelRun<4, false>;
            kernels[1] = PairKernelRun<4, true>;
            return true;
        default:
            return false;
    }
}
