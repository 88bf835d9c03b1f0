// Storage of the archive's end; see archiveend.h.
#include "archive/archiveend.h"

ArchiveEnd End;
