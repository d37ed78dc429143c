// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>
TEST(Nuk, Placeholder) {}
