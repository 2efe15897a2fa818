# The Qt-free folders of src/, from the bottom up: a folder may include itself and the folders
# before it, never one after it.
set(TESSARON_LAYERS base text link keys macros profiles lighting focus update app cli)
# The folders' widgets/ folders, from the bottom up. Widgets sit above every Qt-free folder but the
# command line, and may include the widgets before them.
set(TESSARON_WIDGET_LAYERS ui macros keys profiles lighting focus update app)
