/* avfeat.dll of the stand-in: present only because an installation has it. */
int gvStandinFeatureLibrary(void) { return 1; }
