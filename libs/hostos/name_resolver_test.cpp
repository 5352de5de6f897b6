/*
 * Checks the real resolver with literal addresses, which need no name server, and the fake one
 * with names added to it. Both are asked through name_resolver(), so the second test also shows
 * that the fake takes the slot's place.
 */
#include "libs/hostos/name_resolver.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/fake_name_resolver.h"

namespace hostos {
namespace {

using boost::asio::ip::make_address;

TEST(NameResolver, Literals_ResolveToThemselvesWithThePort) {
  for (const char* literal : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(literal);
    auto found = name_resolver().resolve(literal, 21116);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front(), SocketAddress(make_address(literal), 21116));
  }
}

TEST(FakeNameResolver, GivenNames_AnswerInOrderAndOthersFail) {
  testing::FakeNameResolver names;
  names.add("rs.example", {"127.0.0.1", "::1"});
  auto found = name_resolver().resolve("rs.example", 443);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<SocketAddress>{{make_address("127.0.0.1"), 443},
                                                {make_address("::1"), 443}}));
  EXPECT_EQ(names.lookups("rs.example"), 1);
  // A name that was not added has to give an error, not an empty list.
  EXPECT_FALSE(name_resolver().resolve("other.example", 443));
}

}  // namespace
}  // namespace hostos
