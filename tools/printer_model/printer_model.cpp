#include "printer_model.h"
