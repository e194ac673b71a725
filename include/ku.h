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

#endif /* KU_H */
