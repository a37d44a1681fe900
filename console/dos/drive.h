#pragma once
// The current drive and directory.
namespace lanzor::dos {

int getdisk();
char* getcwd(char* buf, int n);

}  // namespace lanzor::dos
