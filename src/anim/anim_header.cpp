/*
 * Gives the shared animation header its one definition, zeroed at program start.
 */
#include "anim/format.h"

AnimHeader animHeader;
