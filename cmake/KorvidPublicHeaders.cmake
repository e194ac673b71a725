# The installed procedural headers, relative to include/: every header that
# declares a name of libkorvid.so's exported subset, and every header those
# include, so that an application compiles against the installed tree alone.
# Headers not listed stay in the source tree: they declare hidden names that
# an application could include but never link.  The object-interface headers
# (include/coreInterface/) are installed as a whole beside these.
# The installed_consumer test recomputes this set from the sources and fails
# on a header missing from it or listed without need.
set(KORVID_PUBLIC_HEADERS
  korvid_export.h
  ku/avs.h ku/bitv.h ku/bomb.h ku/external.h ku/file.h ku/getopt.h ku/hist.h
  ku/list.h ku/log.h ku/magic.h ku/malloc.h ku/ptbl.h ku/sem.h ku/vls.h
  kn/tol.h kn/vmath.h
  kg/tess_tol.h
  virer/db5.h virer/db5_update.h virer/db_dir.h virer/db_i.h virer/dirbuild.h
  virer/directory.h virer/fullpath.h virer/functab.h virer/internal.h
  virer/resource.h virer/rt_cut.h virer/rt_i.h virer/rt_prep.h virer/rt_ray.h
  virer/rt_shoot.h virer/rt_tree.h virer/rtg.h virer/tree.h virer/tree_state.h
  virer/wdb.h virer/bot_smooth.h virer/facet.h
  voziva/nmg.h voziva/nmg_info.h voziva/nmg_tri.h
  zovavo/mk_bot.h zovavo/mk_brep.h zovavo/wdb.h)
