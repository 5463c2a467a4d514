#include "tests/app/mall/MallFixture.h"
