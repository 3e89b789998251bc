#pragma once
#include "pch_logic.h"
#include "pch_test.h"
