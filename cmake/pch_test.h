#pragma once
// What nearly every test includes, on top of the library's own header.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
