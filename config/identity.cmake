# The application's identifier, the one name that the program, its desktop entry, icons and
# metainfo share: the window's class and app id, the entry's file name, the icon's name.
set(BRIVANE_IDENTIFIER "app.brivane.desktop")
