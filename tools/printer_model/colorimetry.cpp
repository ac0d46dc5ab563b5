#include "colorimetry.h"
