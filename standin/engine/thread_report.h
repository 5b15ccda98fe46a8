#pragma once
// At exit (--thread-report 1): one line per thread of the process,
//   thread: id=<id> name="<description>" priority=<n> affinity=0x<mask>
// so that tests can see the threads a plugin started, what it named them, and
// where and how it placed them.
namespace standin {

void PrintThreadReport();

}  // namespace standin
