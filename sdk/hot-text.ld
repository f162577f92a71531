/* The console link's hot functions, in the order of how often their
   most run instruction runs in a frame of the program, most first: the
   code of every row and pixel together, ahead of the rest. Made by
   bench/costmodel/hot-order.sh from the cost model's profile; a function
   the link does not have is passed over. */
SECTIONS
{
  .text.hot :
  {
    *(.text.art_render_gradient_linear_direct)  /* 20795 */
    *(.text.art_svp_render_aa_iter_step)  /* 7952 */
    *(.text.art_render_gradient_runs_in_order)  /* 7518 */
    *(.text.art_render_svp_callback)  /* 7518 */
    *(.text.__adddf3)  /* 3583 */
    *(.text.__muldf3)  /* 2141 */
    *(.text.__subdf3)  /* 1778 */
    *(.text.__clzsi2)  /* 1564 */
    *(.text.__floatsidf)  /* 1528 */
    *(.text.sd_leading_zeros)  /* 945 */
    *(.text.qsort)  /* 669 */
    *(.text.__gedf2 .text.__gtdf2)  /* 578 */
    *(.text.art_gradient_cache_fill)  /* 512 */
    *(.text.art_render_gradient_read_upto_in_order)  /* 512 */
    *(.text.art_render_invoke_callbacks)  /* 512 */
    *(.text.art_svp_render_aa)  /* 512 */
    *(.text.__fixdfsi)  /* 417 */
    *(.text.__softfp_subdf3)  /* 242 */
    *(.text.art_rarely)  /* 174 */
    *(.text.art_run_doubles)  /* 157 */
    *(.text.art_svp_seg_compare)  /* 152 */
    *(.text.__divdf3)  /* 150 */
    *(.text.art_svp_render_aa_insert)  /* 126 */
    *(.text.__malloc_lock)  /* 111 */
    *(.text.__malloc_unlock)  /* 111 */
    *(.text.memmove)  /* 101 */
    *(.text.art_x_at)  /* 97 */
    *(.text.art_partial_delta)  /* 97 */
    *(.text.__ieee754_rem_pio2)  /* 86 */
    *(.text.art_svp_render_aa_iter)  /* 80 */
    *(.text.__softfp_adddf3)  /* 76 */
    *(.text.__ledf2 .text.__ltdf2)  /* 72 */
    *(.text._malloc_r)  /* 70 */
    *(.text.fabs)  /* 62 */
    *(.text._free_r)  /* 55 */
    *(.text.free)  /* 52 */
    *(.text.malloc)  /* 52 */
    *(.text.art_svp_from_vpath)  /* 51 */
    *(.text.art_alloc)  /* 51 */
    *(.text.art_free)  /* 51 */
    *(.text._Z11star_vertexii)  /* 50 */
    *(.text._Z14fill_star_pathP9_ArtVpath)  /* 50 */
    *(.text.__kernel_cos)  /* 50 */
    *(.text.__kernel_sin)  /* 50 */
    *(.text.cos)  /* 50 */
    *(.text.rand)  /* 50 */
    *(.text.sin)  /* 50 */
    *(.text.sincos)  /* 50 */
    *(.text.art_svp_render_aa_slopes.isra.0)  /* 50 */
    *(.text.art_pixel_coverage_doubles)  /* 50 */
    *(.text.art_first_coverage_doubles)  /* 47 */
    *(.text.art_last_coverage_doubles)  /* 47 */
    *(.text.__eqdf2 .text.__nedf2)  /* 38 */
    *(.text.memset)  /* 32 */
    *(.text.art_svp_free)  /* 30 */
    *(.text.art_svp_render_aa_next_piece.isra.0)  /* 20 */
    *(.text.art_render_gradient_linear_negotiate)  /* 18 */
    *(.text.reverse_points)  /* 18 */
    *(.text.memcmp)  /* 12 */
  }
}
INSERT BEFORE .text;
