#include "driver/parallel_pool.hpp"

#include <algorithm>
#include <cfenv>
#include <system_error>
#include <utility>

#include "numeric/extended.hpp"

namespace gk {

namespace {

// Flags left in this thread's status without a test, taken off it.
int takePendingFaults() noexcept {
  const int faults = arithmeticStatus();
  if (faults != 0) clearArithmeticStatus();
  return faults;
}

}  // namespace

// ---- ConversionPool ----

ConversionPool::ConversionPool(unsigned workers) : workers_(workers) {
  // Room for every thread to wait, made here: waiting allocates nothing.
  idle_.reserve(workers + 8);
  threads_.reserve(workers);
  if (workers == 0) return;
  starting_ = true;
  std::lock_guard<std::mutex> lock(mutex_);  // the first thread adds the others
  try {
    threads_.emplace_back([this] {
      startOthers();
      serve();
    });
  } catch (const std::system_error&) {
    starting_ = false;  // no thread at all: conversions run alone
  }
}

void ConversionPool::startOthers() {
  for (unsigned i = 1; i < workers_; ++i) {
    std::thread t;
    try {
      t = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
      break;  // the host gives no more threads: work with those there are
    }
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::move(t));  // in the room reserved
  }
  std::lock_guard<std::mutex> lock(mutex_);
  starting_ = false;
  started_.notify_all();
}

ConversionPool::~ConversionPool() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    started_.wait(lock, [this] { return !starting_; });
    stopping_ = true;
    wakeAll();
  }
  for (std::thread& t : threads_) t.join();
  retired_.clear();
}

void ConversionPool::serve() {
  // A new thread starts with the status of the one that made it.
  clearArithmeticStatus();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!runOne(lock)) idle(lock);
  }
}

void ConversionPool::helpUntilIdle() {
  clearArithmeticStatus();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!conversions_.empty() && !stopping_) {
    if (!runOne(lock)) idle(lock);
  }
}

void ConversionPool::idle(std::unique_lock<std::mutex>& lock) {
  Idle me;
  idle_.push_back(&me);
  me.wake.wait(lock, [&] { return me.woken || stopping_; });
  if (!me.woken) idle_.erase(std::find(idle_.begin(), idle_.end(), &me));
}

bool ConversionPool::wakeOne() {
  if (idle_.empty()) return false;
  Idle* last = idle_.back();
  idle_.pop_back();
  last->woken = true;
  last->wake.notify_one();
  return true;
}

void ConversionPool::wakeAll() {
  for (Idle* i : idle_) {
    i->woken = true;
    i->wake.notify_one();
  }
  idle_.clear();
}

bool ConversionPool::runOne(std::unique_lock<std::mutex>& lock) {
  const std::size_t n = conversions_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (nextConversion_ + i) % n;
    OrderedConversion* c = conversions_[k];
    if (!c->mayTakeWorker()) continue;
    nextConversion_ = k + 1;
    WorkBatch* b = c->waiting_.front();
    c->waiting_.pop_front();
    ++c->workers_;
    c->convert(lock, b);
    --c->workers_;
    c->converted_.notify_all();
    return true;
  }
  return false;
}

void ConversionPool::attach(OrderedConversion* c) {
  std::vector<std::unique_ptr<WorkBatch>> freed;
  std::lock_guard<std::mutex> lock(mutex_);
  // Those of the conversions before are freed (after the unlock): the memory
  // of a run of many drawings stays that of the drawings at work.
  freed.swap(retired_);
  conversions_.push_back(c);
}

void ConversionPool::retire(std::vector<std::unique_ptr<WorkBatch>> batches) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::unique_ptr<WorkBatch>& b : batches) retired_.push_back(std::move(b));
}

void ConversionPool::detach(OrderedConversion* c) {
  std::lock_guard<std::mutex> lock(mutex_);
  conversions_.erase(std::remove(conversions_.begin(), conversions_.end(), c), conversions_.end());
  nextConversion_ = 0;
  // Helpers leave when no conversion is left.
  if (conversions_.empty()) wakeAll();
}

// ---- WorkBatch ----

void WorkBatch::failPair(std::size_t i, std::exception_ptr failure) noexcept {
  if (i >= failedPair_) return;
  failedPair_ = i;
  pairFailure_ = std::move(failure);
}

void WorkBatch::clear() {
  pairs_.clear();
  inherits_.clear();
  lastMeridian_ = 0;
  decoded_ = false;
  meridianBefore_ = 0;
  failedPair_ = noFailure;
  pairFailure_ = nullptr;
  end_ = nullptr;
  last_ = false;
}

// ---- OrderedConversion ----

OrderedConversion::OrderedConversion(ConversionPool& pool, const BesselSetup& setup,
                                     const PipelineShape& shape)
    : pool_(pool), setup_(setup), shape_(shape) {
  shape_.threads = std::max(1u, shape_.threads);
  if (shape_.batchesInFlight == 0) shape_.batchesInFlight = 4 * shape_.threads;
  shape_.batchesInFlight = std::max(2u, shape_.batchesInFlight);
  shape_.batchPieces = std::max<std::size_t>(1, shape_.batchPieces);
  shape_.batchText = std::max<std::size_t>(1, shape_.batchText);
  // Room for every batch; each is made as the reader first needs it.
  batches_.reserve(shape_.batchesInFlight);
}

OrderedConversion::~OrderedConversion() {
  try {
    pool_.retire(std::move(batches_));
  } catch (...) {
    // No room to keep them: they are freed here.
  }
}

// ---- The driving thread ----

WorkBatch& OrderedConversion::acquire(std::unique_lock<std::mutex>& lock, bool mayMake) {
  for (;;) {
    if (stopped_) throw Stopped{};
    // All batches are made first, then used in turn: the memory in use is the
    // same for every drawing of more than a few batches.
    if (mayMake && batches_.size() < shape_.batchesInFlight) {
      lock.unlock();
      std::unique_ptr<WorkBatch> made;
      try {
        made = makeBatch();
      } catch (...) {
        lock.lock();
        throw;
      }
      lock.lock();
      batches_.push_back(std::move(made));
      return *batches_.back();
    }
    if (!free_.empty()) {
      WorkBatch* b = free_.front();
      free_.pop_front();
      return *b;
    }
    // Every batch is in flight.
    workOrWait(lock);
  }
}

void OrderedConversion::workOrWait(std::unique_lock<std::mutex>& lock) {
  if (!order_.empty() && order_.front()->converted_ && !writing_) {
    writeReady(lock);
  } else if (!waiting_.empty() && (!mayTakeWorker() || !pool_.wakeOne()) &&
             waiting_.size() > workers_) {
    // No pool thread is free to take it, and each of those converting for
    // this conversion has one more waiting for it: the driving thread converts
    // it. (A pool thread that is free takes it instead: the driving thread,
    // which alone reads, is not held up by a batch's turn to decode. With
    // fewer waiting it waits: while it converted a batch the pool threads
    // would run out of batches, none being handed on.)
    WorkBatch* b = waiting_.front();
    waiting_.pop_front();
    convert(lock, b);
  } else {
    converted_.wait(lock);
  }
}

WorkBatch& OrderedConversion::startBatch() {
  std::unique_lock<std::mutex> lock(pool_.mutex_);
  filling_ = &acquire(lock);
  return *filling_;
}

void OrderedConversion::handOn() {
  if (filling_ == nullptr) return;
  std::unique_lock<std::mutex> lock(pool_.mutex_);
  handOn(lock);
}

void OrderedConversion::handOn(std::unique_lock<std::mutex>& lock) {
  WorkBatch* b = std::exchange(filling_, nullptr);
  b->sequence_ = handedOn_++;
  waiting_.push_back(b);
  order_.push_back(b);
  pool_.wakeOne();
  // Where the converting threads write, the thread that converts the batch at
  // the front of the order writes it: the driving thread goes straight on to
  // the next batch.
  if (!writesOnAnyThread()) writeReady(lock);
  if (stopped_) throw Stopped{};
}

void OrderedConversion::writeReady(std::unique_lock<std::mutex>& lock) {
  // One writer at a time, in order.
  if (writing_) return;
  writing_ = true;
  while (!stopped_ && !order_.empty() && order_.front()->converted_) {
    WorkBatch* b = order_.front();
    order_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
      writeBatch(*b);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (!failure) failure = b->end_;
    const bool last = b->last_;
    recycle(b);
    if (failure) {
      // Nothing after the failure is written or converted.
      stop(failure);
    } else if (last) {
      finished_ = true;
    }
    // The driving thread may wait for a batch to come free.
    converted_.notify_all();
  }
  writing_ = false;
  converted_.notify_all();
}

void OrderedConversion::stop(std::exception_ptr failure) {
  stopped_ = true;
  outcome_ = failure;
  resolvedCv_.notify_all();
  converted_.notify_all();
}

void OrderedConversion::recycle(WorkBatch* b) {
  b->clear();
  b->converted_ = false;
  free_.push_back(b);
}

void OrderedConversion::finish(std::exception_ptr end) {
  std::unique_lock<std::mutex> lock(pool_.mutex_);
  if (!stopped_) {
    try {
      // A batch for the end: one in flight comes free, so a new one is made
      // only when none was ever made.
      if (filling_ == nullptr) {
        while (free_.empty() && !batches_.empty() && !stopped_) workOrWait(lock);
        filling_ = &acquire(lock, batches_.empty());
      }
      filling_->end_ = end;
      filling_->last_ = true;
      handOn(lock);
    } catch (const Stopped&) {
    } catch (...) {
      // No batch could be made: none was handed on, so nothing is lost.
      stop(end ? end : std::current_exception());
    }
  }
  while (!finished_ && !stopped_) workOrWait(lock);
  // No thread may still hold a batch of this conversion.
  converted_.wait(lock, [this] { return busy_ == 0 && workers_ == 0 && !writing_; });
}

void OrderedConversion::run(const std::function<void()>& read) {
  pool_.attach(this);
  std::exception_ptr end;
  try {
    read();
  } catch (const Stopped&) {
  } catch (...) {
    end = std::current_exception();
  }
  finish(end);
  pool_.detach(this);
  if (outcome_) std::rethrow_exception(outcome_);
}

// ---- The converting threads ----

void OrderedConversion::convert(std::unique_lock<std::mutex>& lock, WorkBatch* b) {
  ++busy_;
  // A batch after one with a failure is never written.
  const bool skip = stopped_ || b->sequence_ > failedBatch_;
  if (!skip) {
    lock.unlock();
    prepareSafely(*b);
    decode(*b);
    lock.lock();
    if (b->failedPair_ != WorkBatch::noFailure) failedBatch_ = std::min(failedBatch_, b->sequence_);
  }
  b->decoded_ = true;
  resolveMeridians();
  if (!skip && !b->inherits_.empty()) {
    // Its first pairs take the meridian remembered before it.
    resolvedCv_.wait(
        lock, [&] { return resolved_ > b->sequence_ || stopped_ || b->sequence_ > failedBatch_; });
  }
  if (!skip && (b->inherits_.empty() || resolved_ > b->sequence_)) {
    lock.unlock();
    for (const std::size_t i : b->inherits_)
      b->pairs_[i].reduced.meridianDegrees = b->meridianBefore_;
    project(*b);
    assembleSafely(*b);
    lock.lock();
    if (b->failedPair_ != WorkBatch::noFailure) failedBatch_ = std::min(failedBatch_, b->sequence_);
  }
  --busy_;
  b->converted_ = true;
  converted_.notify_all();
  if (writesOnAnyThread()) writeReady(lock);
}

void OrderedConversion::resolveMeridians() {
  const std::uint64_t first = resolved_;
  // Batches before the oldest in order_ were written: resolved long ago.
  while (!order_.empty()) {
    const std::uint64_t at = resolved_ - order_.front()->sequence_;
    if (at >= order_.size() || !order_[static_cast<std::size_t>(at)]->decoded_) break;
    WorkBatch* b = order_[static_cast<std::size_t>(at)];
    b->meridianBefore_ = lastMeridian_;
    if (b->lastMeridian_ != 0) lastMeridian_ = b->lastMeridian_;
    ++resolved_;
  }
  if (resolved_ != first) resolvedCv_.notify_all();
}
void OrderedConversion::prepareSafely(WorkBatch& b) noexcept {
  try {
    prepare(b);
  } catch (...) {
    // Not a pair's own failure (storage): it stands before the first pair.
    b.failPair(0, std::current_exception());
    clearArithmeticStatus();
  }
}

void OrderedConversion::assembleSafely(WorkBatch& b) noexcept {
  try {
    assemble(b);
  } catch (...) {
    b.failPair(0, std::current_exception());
    clearArithmeticStatus();
  }
}

void OrderedConversion::decode(WorkBatch& b) noexcept {
  // The batch's own decoder starts with no meridian, as the run's does: a pair
  // decoded while it has none is placed on the meridian remembered before the
  // batch (as decode places a zone other than 5, 6 and 7), once that is known.
  SourceZoneDecoder decoder;
  const std::size_t end = std::min(b.failedPair_, b.pairs_.size());
  for (std::size_t i = 0; i < end; ++i) {
    PairWork& p = b.pairs_[i];
    try {
      p.project = !passesThrough(p.read);
      if (p.project) {
        p.reduced = decoder.decode(p.read);
        if (decoder.centralMeridianDegrees() == 0) b.inherits_.push_back(i);
      }
      p.pendingFaults = takePendingFaults();
    } catch (...) {
      b.failPair(i, std::current_exception());
      clearArithmeticStatus();
      break;
    }
  }
  b.lastMeridian_ = decoder.centralMeridianDegrees();
}

void OrderedConversion::project(WorkBatch& b) noexcept {
  const std::size_t end = std::min(b.failedPair_, b.pairs_.size());
  for (std::size_t i = 0; i < end; ++i) {
    PairWork& p = b.pairs_[i];
    if (!p.project) continue;
    if (p.pendingFaults == 0) {
      // With the next pair to project, two at once when neither faults (the
      // results are the same); otherwise this one alone, as below.
      std::size_t j = i + 1;
      while (j < end && !b.pairs_[j].project) ++j;
      if (j < end && b.pairs_[j].pendingFaults == 0) {
        PairWork& q = b.pairs_[j];
        if (projectReducedPoints(setup_, p.reduced, q.reduced, p.result, q.result)) {
          i = j;
          continue;
        }
      }
    }
    try {
      // Flags the decoding left are tested where the sequential run tests
      // them next: in the projection.
      if (p.pendingFaults != 0) std::feraiseexcept(std::exchange(p.pendingFaults, 0));
      p.result = projectReducedPoint(setup_, p.reduced);
      p.pendingFaults = takePendingFaults();
    } catch (...) {
      // The failure stays with this pair; the writer stops there.
      b.failPair(i, std::current_exception());
      clearArithmeticStatus();
      return;
    }
  }
}

}  // namespace gk
