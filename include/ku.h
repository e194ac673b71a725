/*
 * ku.h: the utility library's public interface in one include.
 */
#ifndef KU_H
#define KU_H

#include "ku/magic.h"
#include "ku/malloc.h"
#include "ku/log.h"
#include "ku/bomb.h"
#include "ku/sem.h"
#include "ku/parallel.h"
#include "ku/prog.h"
#include "ku/vls.h"
#include "ku/str.h"
#include "ku/endian.h"
#include "ku/external.h"
#include "ku/sha1.h"
#include "ku/uuid.h"
#include "ku/cv.h"
#include "ku/text.h"
#include "ku/getopt.h"
#include "ku/color.h"
#include "ku/base64.h"
#include "ku/heap.h"
#include "ku/sort.h"
#include "ku/fnmatch.h"
#include "ku/interrupt.h"
#include "ku/list.h"
#include "ku/ptbl.h"
#include "ku/bitv.h"
#include "ku/avs.h"
#include "ku/hash.h"
#include "ku/hist.h"
#include "ku/file.h"
#include "ku/mapped_file.h"
#include "ku/dir.h"
#include "ku/parse.h"
#include "ku/shader.h"

#endif /* KU_H */
