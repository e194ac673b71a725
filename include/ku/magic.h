/*
 * magic.h: the 32-bit magic numbers that open every shared record of the
 * library, one named constant per record type that ku_identify_magic knows.
 *
 * Invariant: each value here appears exactly once in ku_identify_magic's
 * table (src/libku/bomb.cpp) under the type name given in the comment.
 * Magics of records that the catalogue does not name live in the header of
 * their owning module.
 */
#ifndef KU_MAGIC_H
#define KU_MAGIC_H

#define RT_DSP_INTERNAL_MAGIC       0x00000de6U /* "rt_dsp_internal" */
#define NMG_VERTEX_MAGIC            0x00123123U /* "vertex" */
#define RT_NURB_INTERNAL_MAGIC      0x002b2bddU /* "rt_nurb_internal" */
#define KN_UNIF_MAGIC               0x00be7460U /* "kn_unif" */
#define KU_LIST_HEAD_MAGIC          0x01016580U /* "ku_list" */
#define NMG_RAY_DATA_MAGIC          0x01651771U /* "ray_data" */
#define RT_DIR_MAGIC                0x05551212U /* "virer directory" */
#define KN_PL_MAGIC                 0x0beef00dU /* "pl magic" */
#define RT_DB_INTERNAL_MAGIC        0x0dbbd867U /* "rt_db_internal" */
#define NMG_MODEL_MAGIC             0x12121212U /* "model" */
#define NMG_VERTEXUSE_MAGIC         0x12341234U /* "vertexuse" */
#define RT_ARBN_INTERNAL_MAGIC      0x18236461U /* "rt_arbn_internal" */
#define KN_GAUSS_MAGIC              0x1e886880U /* "kn_gauss" */
#define NMG_VERTEXUSE_A_CNURB_MAGIC 0x20416e64U /* "vertexuse_a_cnurb" */
#define RT_HIT_MAGIC                0x20686974U /* "virer hit" */
#define NMG_REGION_MAGIC            0x23232323U /* "region" */
#define RT_GRIP_INTERNAL_MAGIC      0x31196205U /* "rt_grip_internal" */
#define NMG_EDGE_MAGIC              0x33333333U /* "edge" */
#define KN_SPM_MAGIC                0x41278678U /* "spm.h kn_spm_map_t" */
#define RT_ANIMATE_MAGIC            0x414e4963U /* "virer animate" */
#define RT_APRP_MAGIC               0x41507270U /* "virer Aprp" */
#define RT_AP_MAGIC                 0x4170706cU /* "virer application" */
#define KU_AVS_MAGIC                0x41765321U /* "ku_attribute_value_set" */
#define RT_BREP_INTERNAL_MAGIC      0x42524550U /* "rt_brep_internal" */
#define RT_BINUNIF_INTERNAL_MAGIC   0x42696e55U /* "rt_binunif_internal" */
#define WDB_WMEMBER_MAGIC           0x43128912U /* "wdb.h wmember_magic" */
#define RT_COMB_MAGIC               0x436f6d49U /* "virer rt_comb_internal" */
#define RT_CLINE_INTERNAL_MAGIC     0x43767378U /* "rt_cline_internal" */
#define NMG_FACE_MAGIC              0x45454545U /* "face" */
#define RT_FUNCTAB_MAGIC            0x46754e63U /* "rt_functab" */
#define KU_HASH_TBL_MAGIC           0x48415348U /* "ku_hash_table" */
#define KU_HASH_ENTRY_MAGIC         0x48454e54U /* "ku_hash_entry" */
#define RT_HF_INTERNAL_MAGIC        0x4846494dU /* "rt_hf_internal" */
#define NMG_RT_HIT_SUB_MAGIC        0x48696d00U /* "rt_hit_sub" */
#define KU_HIST_MAGIC               0x48697374U /* "ku_hist" */
#define NMG_RT_HIT_MAGIC            0x48697400U /* "rt_hit" */
#define RT_JOINT_INTERNAL_MAGIC     0x4a6f696eU /* "rt_joint_internal" */
#define KU_MAPPED_FILE_MAGIC        0x4d617066U /* "ku_mapped_file" */
#define NMG_RT_MISS_MAGIC           0x4d697300U /* "rt_miss" */
#define KN_POLY_MAGIC               0x506f4c79U /* "kn_poly" */
#define RT_PIXEL_EXT_MAGIC          0x50787400U /* "virer pixel_ext" */
#define NMG_RADIAL_MAGIC            0x52614421U /* "radial" */
#define KN_TABLE_MAGIC              0x53706374U /* "kn_table" */
#define KN_TABDATA_MAGIC            0x53736d70U /* "kn_tabdata" */
#define RT_MF_MAGIC                 0x55968058U /* "mf magic" */
#define KN_VERT_TREE_MAGIC          0x56455254U /* "kn_vert_tree" */
#define NMG_FACEUSE_MAGIC           0x56565656U /* "faceuse" */
#define RT_DBI_MAGIC                0x57204381U /* "virer db_i" */
#define KU_VLB_MAGIC                0x5f564c42U /* "ku_vlb" */
#define RT_WDB_MAGIC                0x5f576462U /* "rt_wdb" */
#define RT_ANNOT_INTERNAL_MAGIC     0x616e6e6fU /* "rt_annot_internal" */
#define RT_METABALL_INTERNAL_MAGIC  0x62616c6cU /* "rt_metaball_internal" */
#define RT_CURVE_BEZIER_MAGIC       0x62657a69U /* "curve_bezier" */
#define KU_IMAGE_FILE_MAGIC         0x6269666dU /* "ku_image_file" */
#define KU_BITV_MAGIC               0x62697476U /* "ku_bitv" */
#define RT_BOT_INTERNAL_MAGIC       0x626f7472U /* "rt_bot_internal" */
#define RT_CURVE_CARC_MAGIC         0x63617263U /* "curve_carc" */
#define NMG_EDGE_G_CNURB_MAGIC      0x636e7262U /* "edge_g_cnurb" */
#define NMG_LOOP_G_MAGIC            0x6420224cU /* "loop_g" */
#define DB5_RAW_INTERNAL_MAGIC      0x64357269U /* "db5 raw internal" */
#define RT_DATUM_INTERNAL_MAGIC     0x6461746dU /* "rt_datum_internal" */
#define DB_FULL_PATH_MAGIC          0x64626670U /* "virer db_full_path" */
#define DB_TRAVERSE_MAGIC           0x64627472U /* "virer dbtr" */
#define DB_TREE_STATE_MAGIC         0x64627473U /* "virer dbts" */
#define NMG_SHELL_A_MAGIC           0x65207761U /* "shell_a" */
#define RT_EXTRUDE_INTERNAL_MAGIC   0x65787472U /* "rt_extrude_internal" */
#define NMG_LOOP_MAGIC              0x67676767U /* "loop" */
#define KU_HASH_RECORD_MAGIC        0x68617368U /* "ku_hash_record" */
#define RT_HRT_INTERNAL_MAGIC       0x6872743fU /* "rt_hrt_internal" */
#define RT_HTBL_MAGIC               0x6874626cU /* "rt_htbl" */
#define NMG_VERTEXUSE_A_PLANE_MAGIC 0x69676874U /* "vertexuse_a_plane" */
#define NMG_REGION_A_MAGIC          0x696e6720U /* "region_a" */
#define NMG_KNOT_VECTOR_MAGIC       0x6b6e6f74U /* "knot_vector" */
#define NMG_EDGE_G_LSEG_MAGIC       0x6c696768U /* "edge_g_lseg" */
#define RT_CURVE_LSEG_MAGIC         0x6c736567U /* "curve_lseg" */
#define WDB_METABALLPT_MAGIC        0x6d627074U /* "wdb metaball pt" */
#define RT_CURVE_NURB_MAGIC         0x6e757262U /* "curve_nurb" */
#define RT_CONSTRAINT_MAGIC         0x7063696dU /* "virer rt_constraint_internal" */
#define RT_PIECELIST_MAGIC          0x70636c73U /* "virer piecelist" */
#define RT_PIECESTATE_MAGIC         0x70637374U /* "virer piecestate" */
#define RT_PNTS_INTERNAL_MAGIC      0x706e7473U /* "rt_pnts_internal" */
#define KU_PTBL_MAGIC               0x7074626cU /* "ku_ptbl" */
#define NMG_SHELL_MAGIC             0x71077345U /* "shell" */
#define KU_RB_LIST_MAGIC            0x72626c73U /* "red-black list" */
#define KU_RB_NODE_MAGIC            0x72626e6fU /* "red-black node" */
#define KU_RB_PACKAGE_MAGIC         0x7262706bU /* "red-black package" */
#define KU_RB_TREE_MAGIC            0x72627472U /* "red-black tree" */
#define RT_REVOLVE_INTERNAL_MAGIC   0x7265766cU /* "rt_revolve_internal" */
#define NMG_FACE_G_PLANE_MAGIC      0x726b6e65U /* "face_g_plane" */
#define NMG_VERTEX_G_MAGIC          0x72737707U /* "vertex_g" */
#define RT_SCRIPT_INTERNAL_MAGIC    0x73637269U /* "rt_script_internal" */
#define RT_SKETCH_INTERNAL_MAGIC    0x736b6574U /* "rt_sketch_internal" */
#define NMG_FACE_G_SNURB_MAGIC      0x736e7262U /* "face_g_snurb" */
#define RT_SUBMODEL_INTERNAL_MAGIC  0x7375626dU /* "rt_submodel_internal" */
#define RT_TXT_SEG_MAGIC            0x74736567U /* "ann_tseg" */
#define KU_EXTERNAL_MAGIC           0x768dbbd0U /* "ku_external" */
#define RT_ARS_INTERNAL_MAGIC       0x77ddbbe3U /* "rt_ars_internal" */
#define RT_RAY_MAGIC                0x78726179U /* "virer xray" */
#define NMG_LOOPUSE_MAGIC           0x78787878U /* "loopuse" */
#define RT_PIPE_INTERNAL_MAGIC      0x7dd7bb3eU /* "rt_pipe_internal" */
#define RT_RESOURCE_MAGIC           0x83651835U /* "virer resource" */
#define RT_PT_HD_MAGIC              0x87687680U /* "pt_hd magic" */
#define RT_PT_MAGIC                 0x87687681U /* "virer partition" */
#define KU_VLS_MAGIC                0x89333bbbU /* "ku_vls" */
#define NMG_EDGEUSE_MAGIC           0x90909090U /* "edgeuse" */
#define KU_HOOK_LIST_MAGIC          0x90d5deadU /* "ku_hook_list" */
#define RT_TREE_MAGIC               0x91191191U /* "virer union tree" */
#define NMG_EDGEUSE2_MAGIC          0x91919191U /* "edgeuse2 [midway into edgeuse]" */
#define RT_SOLTAB_MAGIC             0x92bfcde0U /* "virer soltab" */
#define RT_SOLTAB2_MAGIC            0x92bfcde2U /* "virer soltab2" */
#define RT_ELL_INTERNAL_MAGIC       0x93bb23ffU /* "rt_ell_internal" */
#define WDB_PIPESEG_MAGIC           0x9723ffefU /* "wdb.h wdb_pipeseg_magic" */
#define KN_VLBLOCK_MAGIC            0x981bd112U /* "kn_vlblock" */
#define KN_VLIST_MAGIC              0x98237474U /* "kn_vlist" */
#define RT_VOL_INTERNAL_MAGIC       0x987ba1d0U /* "rt_vol_internal" */
#define RT_CTS_MAGIC                0x98989123U /* "virer combined_tree_state" */
#define RT_SEG_MAGIC                0x98bcdef1U /* "virer seg" */
#define KN_TOL_MAGIC                0x98c734bbU /* "kn_tol" */
#define RT_I_MAGIC                  0x99101658U /* "rt_i" */
#define RT_ARB_INTERNAL_MAGIC       0x9befd010U /* "rt_arb_internal" */
#define RT_PG_INTERNAL_MAGIC        0x9bfed887U /* "rt_pg_internal" */
#define RT_TOR_INTERNAL_MAGIC       0x9bffed87U /* "rt_tor_internal" */
#define RT_HALF_INTERNAL_MAGIC      0xaa87bbddU /* "rt_half_internal" */
#define RT_TGC_INTERNAL_MAGIC       0xaabbdd87U /* "rt_tgc_internal" */
#define RT_PART_INTERNAL_MAGIC      0xaaccee87U /* "rt_part_internal" */
#define RT_RPC_INTERNAL_MAGIC       0xaaccee88U /* "rt_rpc_internal" */
#define RT_RHC_INTERNAL_MAGIC       0xaaccee89U /* "rt_rhc_internal" */
#define RT_EPA_INTERNAL_MAGIC       0xaaccee90U /* "rt_epa_internal" */
#define RT_EHY_INTERNAL_MAGIC       0xaaccee91U /* "rt_ehy_internal" */
#define RT_ETO_INTERNAL_MAGIC       0xaaccee92U /* "rt_eto_internal" */
#define KG_TESS_TOL_MAGIC           0xb9090dabU /* "kg_tess_tol" */
#define RT_LIGHT_MAGIC              0xdbddbdb7U /* "light magic" */
#define RT_REGION_MAGIC             0xdffb8001U /* "virer region" */
#define RT_EBM_INTERNAL_MAGIC       0xf901b231U /* "rt_ebm_internal" */
#define FB_MAGIC                    0xfbfb00fbU /* "fb.h fb_magic" */
#define RT_SUPERELL_INTERNAL_MAGIC  0xff93bb23U /* "rt_superell_internal" */

#endif /* KU_MAGIC_H */
