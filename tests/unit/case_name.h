#pragma once

#include <gtest/gtest.h>

#include <string>

// A table case's own name as the name of its test.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& tested)
{
    return tested.param.name;
}
