// The job shop of Fisher and Thompson: a schedule of makespan 55 exists, and none of 54.
#include "tests/emulator/libfd/scheduling/job_shop.h"

#include "tests/support/machine/machine_test.h"

namespace {

using JobShopTest = MachineTest;

constexpr Keeping Every[] = {Keeping::Disjunctive,       Keeping::CpIterate,    Keeping::TaskIntervals,
                             Keeping::CpIterateCap,      Keeping::CumulativeTI, Keeping::FirstsLasts,
                             Keeping::TaskIntervalsProof};

TEST_F(JobShopTest, EachWayFindsTheOptimumAndProvesIt) {
  for (const Keeping keeping : Every) {
    JobShopSearch search(JobShop::fisherThompson6(), keeping, /*collectEvery=*/25);
    EXPECT_TRUE(search.canFinishBy(55)) << static_cast<int>(keeping);
    EXPECT_FALSE(search.canFinishBy(54)) << static_cast<int>(keeping);
  }
}

// Times and uses far beyond 32 bits in their products and sums.
TEST_F(JobShopTest, LargeTimesAndUsesChangeNothing) {
  for (const int factor : {1000, 1 << 20}) {
    for (const Keeping keeping : Every) {
      JobShopSearch search(JobShop::fisherThompson6().scaled(factor), keeping, 0, /*useFactor=*/factor);
      EXPECT_TRUE(search.canFinishBy(55 * factor)) << static_cast<int>(keeping) << " by " << factor;
      EXPECT_FALSE(search.canFinishBy(55 * factor - 1)) << static_cast<int>(keeping) << " by " << factor;
    }
  }
}

}  // namespace
