/* Added to the linker's own script for the Windows program, which has no unwind tables of its
   own: the few that C library objects bring would take two sections of the file. */
SECTIONS
{
  /DISCARD/ : { *(.pdata*) *(.xdata*) }
}
INSERT BEFORE .text;
