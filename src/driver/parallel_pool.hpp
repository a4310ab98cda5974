#pragma once
// Parallel conversion for gkdxf-batch: one input read in order, its pairs
// converted on many threads, its output written in order.
//
// A conversion (an OrderedConversion) is driven by one thread, the one that
// calls run(). It makes every read of the input, in the order of the
// sequential run, and fills batches: the text of the pieces of the output and
// of the pairs read. Between reads it writes every batch that is converted,
// oldest first, as the write calls of the sequential run would (held whole in
// the output buffer where they would only be held, one by one where it is
// handed over). So the input and the output are only ever touched by this
// thread (the FileTable is not shared between threads), and the output is the
// sequential one, byte for byte and host write for host write.
//
// The pairs of a batch are converted by the threads of a ConversionPool:
//   preparing   the pairs' numbers read from their text (prepare), in any
//               order;
//   decoding    passesThrough, then SourceZoneDecoder::decode with a decoder
//               of the batch's own, in any order. A pair of zone 5, 6 or 7
//               sets the remembered meridian, so after the batch's first such
//               pair every pair has the meridian the sequential run gives it.
//               The pairs of other zones before it take the meridian
//               remembered at the end of the batches before: the batches'
//               last meridians are resolved in the order of the input as each
//               batch is decoded, and only a batch with such pairs waits for
//               the ones before it;
//   projection  projectReducedPoint, which has no state, in any order;
//   assembly    the batch's output made ready for the writer (assemble): the
//               number text and the bytes of the pieces, in any order.
// A failure is held where it happened: a pair whose reading, decoding,
// projection or number text failed keeps its failure, and the writer raises it
// when it comes to that pair; a failure of the reader (or anything else that
// stops it) is put after the last piece it handed on. The writer stops at the
// first of these in the order of the input, so the output holds exactly what
// the sequential run has written when it fails, and the failure is the same.
//
// Memory is bounded: at most `batchesInFlight` batches exist per conversion,
// each of a fixed number of pieces and text bytes (a middle line is held whole,
// as the sequential run holds it). When all are in flight the driving thread
// writes, or converts a batch itself, or waits.
//
// Arithmetic status is per thread. Each pool thread clears it when it starts;
// a pair that fails clears it (the raise does), so its fault never reaches
// the next pair on that thread. Flags a step leaves without a test are taken
// off the thread with the pair and raised again where the sequential run tests
// them next: those of the decoding right before the pair's projection, those
// of the projection right before the pair's number text.
//
// A ConversionPool is shared by all conversions of a run. A conversion of
// `threads` threads has its driving thread and at most threads - 1 pool
// threads at a time.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "geodesy/geodesy.hpp"

namespace gk {

class OrderedConversion;
class WorkBatch;

// The threads that convert pairs, shared by every conversion of a run.
class ConversionPool {
 public:
  // Starts `workers` threads (0: conversions run on their own threads alone).
  // The first makes the others: the caller goes on at once, and a conversion
  // may start before all are there (its driving thread converts meanwhile).
  explicit ConversionPool(unsigned workers);
  ~ConversionPool();
  ConversionPool(const ConversionPool&) = delete;
  ConversionPool& operator=(const ConversionPool&) = delete;

  // The threads asked for (the host may give fewer).
  unsigned workers() const noexcept { return workers_; }

  // The calling thread works as one more pool thread until no conversion is
  // left (a job thread of a folder that has no drawing left to start).
  void helpUntilIdle();

 private:
  friend class OrderedConversion;
  void serve();
  // On the first thread: makes the others.
  void startOthers();
  // Takes one waiting batch of a conversion that may have another pool
  // thread, converts it and returns true; false when there is none. Locked.
  bool runOne(std::unique_lock<std::mutex>& lock);
  void attach(OrderedConversion* c);
  void detach(OrderedConversion* c);
  // The batches of a conversion that ended, freed when the next one starts
  // or after the threads have stopped: a conversion's end does not wait for
  // its storage to be given back while the pool's threads share the address
  // space (each mapping given back then stops every core they ran on).
  void retire(std::vector<std::unique_ptr<WorkBatch>> batches);

  // A thread with nothing to take waits to be woken. The thread woken for a
  // batch is the one that went idle last, so the work stays on as few threads
  // as keep up with it and the others sleep: on a machine whose cores share
  // their units, busy threads that only wait for work slow the driving thread.
  struct Idle {
    std::condition_variable wake;
    bool woken = false;
  };
  void idle(std::unique_lock<std::mutex>& lock);  // until woken or stopping
  bool wakeOne();                                 // locked; false when none was idle
  void wakeAll();                                 // locked

  std::mutex mutex_;
  std::vector<Idle*> idle_;  // the threads waiting, the last to wait at the back
  std::vector<OrderedConversion*> conversions_;
  std::size_t nextConversion_ = 0;  // where the next search starts: each conversion gets its turn
  bool stopping_ = false;
  std::vector<std::unique_ptr<WorkBatch>> retired_;
  unsigned workers_ = 0;
  bool starting_ = false;  // the first thread makes the others
  std::condition_variable started_;
  std::vector<std::thread> threads_;  // under the mutex while starting_
};

// One pair of a batch.
struct PairWork {
  GridPoint read;            // as read; also the result of a pair that passes through
  ZoneReducedPoint reduced;  // as decoded
  GridPoint result;          // as projected
  int pendingFaults;         // arithmetic flags the conversion left untested
  bool project;              // false: passes through unconverted
};

// The common part of a batch; a conversion adds its pieces. Batches are
// filled and converted on different threads: each is on cache lines of its
// own.
class alignas(64) WorkBatch {
 public:
  static constexpr std::size_t noFailure = ~std::size_t{0};

  virtual ~WorkBatch() = default;

  // Room for `n` pairs: a batch made with its room does not allocate on the
  // converting threads while it holds no more.
  void reservePairs(std::size_t n) { pairs_.reserve(n); }
  // The reader's last batch: what ended the reader comes after its pieces.
  bool last() const noexcept { return last_; }

  std::size_t pairCount() const noexcept { return pairs_.size(); }
  PairWork& pair(std::size_t i) noexcept { return pairs_[i]; }
  const PairWork& pair(std::size_t i) const noexcept { return pairs_[i]; }
  // The pair converted for the writer: its result, or the pair as read for
  // one that passes through.
  const GridPoint& result(std::size_t i) const noexcept {
    return pairs_[i].project ? pairs_[i].result : pairs_[i].read;
  }
  // The first pair that failed (noFailure: none) and its failure. A failure
  // at pairCount() belongs to the batch's last piece, after all its pairs.
  std::size_t failedPair() const noexcept { return failedPair_; }
  const std::exception_ptr& pairFailure() const noexcept { return pairFailure_; }
  // Records the failure of pair `i` (the first one: only an earlier pair
  // replaces it); nothing after it is converted.
  void failPair(std::size_t i, std::exception_ptr failure) noexcept;

  // Back to empty, keeping the storage.
  virtual void clear();

 protected:
  // A pair read: its numbers come from prepare().
  void addPair() { pairs_.emplace_back(); }

 private:
  friend class OrderedConversion;

  std::vector<PairWork> pairs_;
  std::size_t failedPair_ = noFailure;
  std::exception_ptr pairFailure_;
  // What stopped the reader right after this batch's last piece.
  std::exception_ptr end_;
  bool last_ = false;           // the reader's last batch
  std::uint64_t sequence_ = 0;  // place in the order of the input
  bool converted_ = false;      // under the pool's mutex
  // The decoding: the pairs that take the meridian remembered before the
  // batch, and the meridian its own decoder remembered at its end (0: none of
  // its pairs is of zone 5, 6 or 7).
  std::vector<std::size_t> inherits_;
  double lastMeridian_ = 0;
  bool decoded_ = false;       // under the pool's mutex
  double meridianBefore_ = 0;  // resolved: the meridian remembered at the end of the batches before
};

struct PipelineShape {
  unsigned threads = 2;          // the driving thread and up to threads - 1 pool threads
  unsigned batchesInFlight = 0;  // 0: 4 x threads
  std::size_t batchPieces = 4096;
  std::size_t batchText = 64 * 1024;
};

// How a conversion runs: without a pool sequentially, with one in parallel
// (the same output).
struct ParallelPlan {
  ConversionPool* pool = nullptr;
  PipelineShape shape;
};

// One conversion through the pool.
class OrderedConversion {
 public:
  OrderedConversion(ConversionPool& pool, const BesselSetup& setup, const PipelineShape& shape);
  virtual ~OrderedConversion();
  OrderedConversion(const OrderedConversion&) = delete;
  OrderedConversion& operator=(const OrderedConversion&) = delete;

  const PipelineShape& shape() const noexcept { return shape_; }

 protected:
  // Runs `read` on this thread, writing what is ready between its hand-ons,
  // then writes the rest. Returns normally when everything was written;
  // otherwise throws what ended the run: the first failure in the order of the
  // input.
  void run(const std::function<void()>& read);

  // The batch being filled; when all are in flight, writes or converts until
  // one comes free. Only from `read`.
  WorkBatch& batch() { return filling_ ? *filling_ : startBatch(); }
  // Hands the batch being filled on (the reader does when it is full), and
  // writes what is ready.
  void handOn();

  virtual std::unique_ptr<WorkBatch> makeBatch() = 0;
  // On the converting thread, before the batch's decoding turn: sets the
  // `read` of every pair, in order; the first that fails is recorded with
  // failPair and ends it.
  virtual void prepare(WorkBatch& b) = 0;
  // On the converting thread, after the projection: the batch's output, up to
  // its first failure (a failure found here is recorded with failPair).
  virtual void assemble(WorkBatch& b) = 0;
  // In the order of the input, one batch at a time: writes the batch's output
  // and raises its failure. On the driving thread, or on any thread of the
  // conversion when writesOnAnyThread().
  virtual void writeBatch(WorkBatch& b) = 0;
  // The writes touch nothing the reading side touches: the thread that
  // converted the batch at the front of the order may write it (and those
  // after it that are ready), so the driving thread only reads.
  virtual bool writesOnAnyThread() const noexcept { return false; }

 private:
  friend class ConversionPool;
  struct Stopped {};  // the writer met a failure: reading gives up

  WorkBatch& startBatch();
  // With every batch in flight: writes what is ready, or converts a batch no
  // pool thread is free to take when more are waiting than pool threads
  // convert for this conversion, or waits for a conversion. Locked.
  void workOrWait(std::unique_lock<std::mutex>& lock);
  WorkBatch& acquire(std::unique_lock<std::mutex>& lock, bool mayMake = true);
  void handOn(std::unique_lock<std::mutex>& lock);
  // Writes the converted batches at the front of the order; a failure stops
  // the conversion.
  void writeReady(std::unique_lock<std::mutex>& lock);
  // Converts a batch taken from waiting_. Locked; unlocks while it works.
  void convert(std::unique_lock<std::mutex>& lock, WorkBatch* b);
  void prepareSafely(WorkBatch& b) noexcept;
  void decode(WorkBatch& b) noexcept;
  // The meridians of the batches decoded, resolved in the order of the input
  // as far as all before are decoded. Locked.
  void resolveMeridians();
  void project(WorkBatch& b) noexcept;
  void assembleSafely(WorkBatch& b) noexcept;
  void recycle(WorkBatch* b);
  // The writer met a failure: nothing more is converted or written.
  void stop(std::exception_ptr failure);
  void finish(std::exception_ptr end);
  bool mayTakeWorker() const noexcept {
    return !waiting_.empty() && !stopped_ && workers_ + 1 < shape_.threads;
  }

  // Each group on cache lines of its own: the driving thread reads the first
  // for every piece, while the converting threads write the other.
  ConversionPool& pool_;
  const BesselSetup& setup_;
  PipelineShape shape_;
  WorkBatch* filling_ = nullptr;  // the driving thread's

  // Under the pool's mutex:
  alignas(64) std::vector<std::unique_ptr<WorkBatch>> batches_;
  std::deque<WorkBatch*> free_;     // written, used again oldest first
  std::deque<WorkBatch*> waiting_;  // handed on, not yet taken for conversion
  std::deque<WorkBatch*> order_;    // handed on, not yet written, in the order of the input
  std::uint64_t handedOn_ = 0;      // batches handed on so far
  std::uint64_t resolved_ = 0;      // batches whose meridian before them is known, from the start
  double lastMeridian_ = 0;         // the meridian remembered at the end of those batches
  std::uint64_t failedBatch_ =
      ~std::uint64_t{0};                // the first batch with a failure: none after it is needed
  std::condition_variable resolvedCv_;  // for the batches that wait for their meridian before
  unsigned workers_ = 0;                // pool threads converting for this conversion
  unsigned busy_ = 0;                   // threads converting for this conversion
  bool stopped_ = false;                // the writer met a failure
  bool finished_ = false;               // the last batch was written
  bool writing_ = false;                // a thread is in writeReady
  std::exception_ptr outcome_;
  std::condition_variable converted_;  // for the driving thread: a batch was converted
};

}  // namespace gk
