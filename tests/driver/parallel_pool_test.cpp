// The ordered conversion's hand-offs, on a conversion of numbered batches
// whose conversion takes as long as a test makes it: whatever the order in
// which the threads finish their batches, and whichever thread writes, each
// batch is written once, in the order it was handed on, and a failed write
// ends the run with everything before it written and nothing after.

#include "driver/parallel_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace gk {
namespace {

const BesselSetup& setup() {
  static const BesselSetup s = makeBesselEllipsoid();
  return s;
}

struct Plan {
  unsigned threads;
  unsigned inFlight;  // 0: the default
  bool anyThreadWrites;
  std::set<std::size_t> slow;  // batches whose conversion waits a while
  std::size_t batches = 40;
  std::size_t failingWrite = ~std::size_t{0};  // the batch whose write fails
};

constexpr std::size_t itemsPerBatch = 5;

// Batch k holds the numbers 5k .. 5k + 4; its output is their squares.
std::string expectedOutput(std::size_t batches) {
  std::string out;
  for (std::size_t i = 0; i < batches * itemsPerBatch; ++i) out += std::to_string(i * i) + ",";
  return out;
}

class NumberedConversion final : public OrderedConversion {
 public:
  NumberedConversion(ConversionPool& pool, const Plan& plan)
      : OrderedConversion(pool, setup(), PipelineShape{plan.threads, plan.inFlight}),
        plan_(plan),
        convertedBy_(plan.batches) {}

  void convertAll() {
    driver_ = std::this_thread::get_id();
    run([&] {
      // The last batch stays with the reader: the run's end hands it on.
      for (std::size_t k = 0; k < plan_.batches; ++k) {
        if (k > 0) handOn();
        Numbers& b = static_cast<Numbers&>(batch());
        b.index = k;
        for (std::size_t i = 0; i < itemsPerBatch; ++i) b.items.push_back(k * itemsPerBatch + i);
      }
    });
  }

  struct Write {
    std::size_t batch;
    std::thread::id thread;
  };
  const std::vector<Write>& writes() const { return writes_; }
  const std::string& output() const { return output_; }
  std::thread::id driver() const { return driver_; }
  std::thread::id convertedBy(std::size_t k) const { return convertedBy_[k]; }

 private:
  struct Numbers final : WorkBatch {
    std::size_t index = 0;
    std::vector<std::size_t> items;
    std::string out;
    void clear() override {
      WorkBatch::clear();
      items.clear();
      out.clear();
    }
  };

  std::unique_ptr<WorkBatch> makeBatch() override { return std::make_unique<Numbers>(); }
  void prepare(WorkBatch& work) override {
    Numbers& b = static_cast<Numbers&>(work);
    convertedBy_[b.index] = std::this_thread::get_id();
    if (plan_.slow.count(b.index) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  void assemble(WorkBatch& work) override {
    Numbers& b = static_cast<Numbers&>(work);
    for (const std::size_t i : b.items) b.out += std::to_string(i * i) + ",";
  }
  void writeBatch(WorkBatch& work) override {
    Numbers& b = static_cast<Numbers&>(work);
    writes_.push_back(Write{b.index, std::this_thread::get_id()});
    if (b.index == plan_.failingWrite) throw std::runtime_error("the write failed");
    output_ += b.out;
  }
  bool writesOnAnyThread() const noexcept override { return plan_.anyThreadWrites; }

  Plan plan_;
  std::vector<std::thread::id> convertedBy_;  // each batch's by its index
  std::vector<Write> writes_;                 // one writer at a time
  std::string output_;
  std::thread::id driver_;
};

void expectOrderedWrites(NumberedConversion& c, const Plan& plan, std::size_t written) {
  EXPECT_EQ(c.output(), expectedOutput(written));
  // Each batch once, in order, up to the failed one.
  const std::size_t attempted = written < plan.batches ? written + 1 : written;
  ASSERT_EQ(c.writes().size(), attempted);
  for (std::size_t k = 0; k < attempted; ++k) {
    const NumberedConversion::Write& w = c.writes()[k];
    EXPECT_EQ(w.batch, k);
    if (!plan.anyThreadWrites) {
      EXPECT_EQ(w.thread, c.driver()) << "batch " << k << " written off the driving thread";
      continue;
    }
    // The writer converted the batch or one before it: it writes the front of
    // the order when it has converted it, and what is ready after it.
    bool converted = false;
    for (std::size_t j = 0; j <= k && !converted; ++j) converted = c.convertedBy(j) == w.thread;
    EXPECT_TRUE(converted) << "batch " << k << " written by a thread that converted none up to it";
  }
}

struct PoolCase {
  const char* name;
  unsigned workers;
};

struct ShapeCase {
  const char* name;
  unsigned threads;
  unsigned inFlight;
};

struct SlowCase {
  const char* name;
  std::set<std::size_t> slow;
};

const std::vector<PoolCase> pools = {
    {"7 pool threads", 7}, {"1 pool thread", 1}, {"no pool threads", 0}};
const std::vector<ShapeCase> shapeCases = {
    {"2 threads, 2 in flight", 2, 2},
    {"4 threads, 3 in flight", 4, 3},
    {"8 threads, default in flight", 8, 0},
    {"16 threads, 5 in flight", 16, 5},
};
const std::vector<SlowCase> slowCases = {
    {"none slow", {}},
    {"the first slow", {0}},
    {"every fifth slow", {0, 5, 10, 15, 20, 25, 30, 35}},
    {"all but the first slow",
     {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}},
    {"the last slow", {39}},
};

TEST(OrderedConversion, BatchesFinishingInAnyOrderAreWrittenOnceInOrder) {
  for (const PoolCase& p : pools) {
    ConversionPool pool(p.workers);
    for (const ShapeCase& s : shapeCases) {
      for (const SlowCase& slow : slowCases) {
        for (const bool anyThread : {false, true}) {
          SCOPED_TRACE(std::string(p.name) + ", " + s.name + ", " + slow.name +
                       (anyThread ? ", written by the converting threads"
                                  : ", written by the driving thread"));
          const Plan plan{s.threads, s.inFlight, anyThread, slow.slow};
          NumberedConversion c(pool, plan);
          c.convertAll();
          expectOrderedWrites(c, plan, plan.batches);
        }
      }
    }
  }
}

TEST(OrderedConversion, AFailedWriteEndsTheRunWithNothingWrittenAfterIt) {
  // The failing batch behind a slow one, right after the first batches, and
  // the last: the batches after it are converted or still waiting.
  const struct {
    std::size_t failing;
    std::set<std::size_t> slow;
  } failures[] = {{0, {0}}, {1, {0}}, {7, {6}}, {20, {}}, {39, {38}}};
  ConversionPool pool(7);
  for (const ShapeCase& s : shapeCases) {
    for (const auto& f : failures) {
      for (const bool anyThread : {false, true}) {
        SCOPED_TRACE(std::string(s.name) + ", batch " + std::to_string(f.failing) + " fails" +
                     (anyThread ? ", written by the converting threads" : ""));
        Plan plan{s.threads, s.inFlight, anyThread, f.slow};
        plan.failingWrite = f.failing;
        NumberedConversion c(pool, plan);
        std::string failure;
        try {
          c.convertAll();
        } catch (const std::runtime_error& e) {
          failure = e.what();
        }
        EXPECT_EQ(failure, "the write failed");
        expectOrderedWrites(c, plan, f.failing);
      }
    }
  }
}

TEST(ConversionPool, StopsCleanlyWhileItsThreadsAreStillStartingAndConvertsMeanwhile) {
  // The first thread makes the others behind the caller: a pool stopped at
  // once, and a conversion run at once on a new pool, before all its threads
  // are there, and the pool stopped right after it.
  for (const unsigned workers : {1u, 3u, 14u}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::to_string(workers) + " pool threads, round " + std::to_string(round));
      { ConversionPool stoppedAtOnce(workers); }
      ConversionPool pool(workers);
      EXPECT_EQ(pool.workers(), workers);
      const Plan plan{workers + 1, 0, round % 2 == 0, {}};
      NumberedConversion c(pool, plan);
      c.convertAll();
      expectOrderedWrites(c, plan, plan.batches);
    }
  }
}

}  // namespace
}  // namespace gk
