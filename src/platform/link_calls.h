/*
 * Turns the ordinary names of libti* and glib functions into calls through one shared library
 * object, so the sending code reads as if it were linked normally. The real headers come first,
 * since they must declare the functions under their own names before the macros replace later
 * mentions. Types and constants still come straight from those headers. A function used without a
 * macro here becomes a plain external reference, which the linker must resolve.
 */
#pragma once
// The link cable's calls into libticalcs, libticables, libtifiles and glib,
// through libticalcs (which brings the other three) opened on the first send
// (base/lazy_library.h): a run that sends nothing never loads them.
#define restrict __restrict // the libti* headers are C99
#include <ticables.h>
#include <ticalcs.h>
#include <tifiles.h>
#undef restrict
#include <cmdz80.h>

#include "base/lazy_library.h"

// An inline variable is one object for all source files that include this header, so they share
// one opened library. The 13 is the library's binary interface number and must agree with the
// headers compiled against.
inline LazyLibrary link_library{"libticalcs2.so.13"};

// A macro is not expanded again inside its own expansion, so the repeated name stays the
// function's own. Messages from the error_get calls are freed with this one.
#define g_free TINTCROP_LAZY_CALL(link_library, g_free)
#define g_log_remove_handler TINTCROP_LAZY_CALL(link_library, g_log_remove_handler)
#define g_log_set_handler TINTCROP_LAZY_CALL(link_library, g_log_set_handler)
#define ticables_cable_check TINTCROP_LAZY_CALL(link_library, ticables_cable_check)
#define ticables_cable_set_event_hook TINTCROP_LAZY_CALL(link_library, ticables_cable_set_event_hook)
#define ticables_error_get TINTCROP_LAZY_CALL(link_library, ticables_error_get)
#define ticables_handle_del TINTCROP_LAZY_CALL(link_library, ticables_handle_del)
#define ticables_handle_new TINTCROP_LAZY_CALL(link_library, ticables_handle_new)
#define ticables_library_exit TINTCROP_LAZY_CALL(link_library, ticables_library_exit)
#define ticables_library_init TINTCROP_LAZY_CALL(link_library, ticables_library_init)
// The timeout counts tenths of a second: 50 means five seconds.
#define ticables_options_set_timeout TINTCROP_LAZY_CALL(link_library, ticables_options_set_timeout)
#define ticalcs_cable_attach TINTCROP_LAZY_CALL(link_library, ticalcs_cable_attach)
#define ticalcs_cable_detach TINTCROP_LAZY_CALL(link_library, ticalcs_cable_detach)
#define ticalcs_calc_send_var TINTCROP_LAZY_CALL(link_library, ticalcs_calc_send_var)
#define ticalcs_error_get TINTCROP_LAZY_CALL(link_library, ticalcs_error_get)
#define ticalcs_handle_del TINTCROP_LAZY_CALL(link_library, ticalcs_handle_del)
#define ticalcs_handle_new TINTCROP_LAZY_CALL(link_library, ticalcs_handle_new)
#define ticalcs_library_exit TINTCROP_LAZY_CALL(link_library, ticalcs_library_exit)
#define ticalcs_library_init TINTCROP_LAZY_CALL(link_library, ticalcs_library_init)
#define ticalcs_update_set TINTCROP_LAZY_CALL(link_library, ticalcs_update_set)
#define tifiles_content_add_entry TINTCROP_LAZY_CALL(link_library, tifiles_content_add_entry)
#define tifiles_content_create_regular TINTCROP_LAZY_CALL(link_library, tifiles_content_create_regular)
// Deletes the entries added to the content too, so tifiles_ve_delete is only for an entry that was
// never added.
#define tifiles_content_delete_regular TINTCROP_LAZY_CALL(link_library, tifiles_content_delete_regular)
#define tifiles_library_exit TINTCROP_LAZY_CALL(link_library, tifiles_library_exit)
#define tifiles_library_init TINTCROP_LAZY_CALL(link_library, tifiles_library_init)
#define tifiles_ve_alloc_data TINTCROP_LAZY_CALL(link_library, tifiles_ve_alloc_data)
#define tifiles_ve_create TINTCROP_LAZY_CALL(link_library, tifiles_ve_create)
#define tifiles_ve_delete TINTCROP_LAZY_CALL(link_library, tifiles_ve_delete)
#define tiz80_handle_to_dbus_mid TINTCROP_LAZY_CALL(link_library, tiz80_handle_to_dbus_mid)
#define tiz80_recv_ACK TINTCROP_LAZY_CALL(link_library, tiz80_recv_ACK)
#define tiz80_send_EOT TINTCROP_LAZY_CALL(link_library, tiz80_send_EOT)
