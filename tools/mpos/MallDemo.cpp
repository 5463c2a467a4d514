#include "MallDemo.h"
