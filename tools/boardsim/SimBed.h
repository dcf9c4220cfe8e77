// The process's testbed, shared by every simulator of the library.
#pragma once
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace zt {
namespace sim {
namespace bed {

UMockdevTestbed* Testbed();
// Serialises changes of the testbed's tree.
void Lock();
void Unlock();
// A fresh number for sysfs names and nodes.
int NextSlot();
// Adds devices described in umockdev-record text (prints why it cannot).
bool Add(const std::string& text);
// "remove" uevents, then removal, deepest first.
void Remove(const std::vector<std::string>& deepestFirst);
std::string RootDir();

} // namespace bed
} // namespace sim
} // namespace zt
