// The components one frame system steps, in the order they joined. Each holds a Member that
// joins when it is made and leaves when it is destroyed, in O(1): the list keeps every
// member's place. One made during a step waits for the next; one destroyed during a step
// leaves a hole that the end of the step closes.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

template <class T>
class SteppedList {
 public:
  class Member {
   public:
    Member(SteppedList& list, T* item) : list_(list), item_(item) { list_.Join(this); }
    ~Member() { list_.Leave(this); }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    friend class SteppedList;
    SteppedList& list_;
    T* item_;
    size_t index_ = 0;
  };

  // Calls step(item) for every member there when the step began and not destroyed since.
  template <class Step>
  void StepAll(Step&& step) {
    ++stepping_;
    const size_t n = members_.size();
    for (size_t i = 0; i < n; ++i)
      if (Member* m = members_[i]) step(*m->item_);
    if (--stepping_ == 0 && holes_) {
      std::erase(members_, nullptr);
      for (size_t i = 0; i < members_.size(); ++i) members_[i]->index_ = i;
      holes_ = false;
    }
  }

  size_t Count() const {
    size_t n = 0;
    for (const Member* m : members_) n += m != nullptr;
    return n;
  }

 private:
  void Join(Member* m) {
    m->index_ = members_.size();
    members_.push_back(m);
  }
  void Leave(Member* m) {
    const size_t i = m->index_;
    if (i >= members_.size() || members_[i] != m) return;
    if (stepping_) {
      members_[i] = nullptr;
      holes_ = true;
    } else {
      members_[i] = members_.back();
      members_[i]->index_ = i;
      members_.pop_back();
    }
  }

  std::vector<Member*> members_;  // null where one was destroyed during a step
  bool holes_ = false;
  int stepping_ = 0;
};

}  // namespace engine
