#pragma once
#include "pch_ui.h"
#include "pch_test.h"
