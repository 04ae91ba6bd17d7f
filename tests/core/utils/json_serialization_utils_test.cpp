/*
 * serializeToExternalJson turns every boolean, even inside arrays and nested objects, into "true"
 * or "false" text, keeps 100.0 with its decimal point and leaves integers, null and strings
 * unchanged.
 */
#include "core/utils/json_serialization_utils.h"

#include <gtest/gtest.h>

TEST(JsonSerializationUtils, BooleansAtAnyDepthBecomeTextAndRealsKeepTheirPoint) {
    const Json map = Json::parse(
        R"({"success":true,"list":[false,{"paid":true}],"amount":100.0,"id":3,"none":null,"name":"x"})");
    EXPECT_EQ(JsonSerializationUtils::serializeToExternalJson(map),
              R"({"success":"true","list":["false",{"paid":"true"}],"amount":100.0,"id":3,)"
              R"("none":null,"name":"x"})");
}
