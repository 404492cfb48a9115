#include "cassette.h"

void to7_rewind_k7() {}
