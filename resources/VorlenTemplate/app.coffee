# Your prototype starts here.
# Every edit is compiled and shown in the preview at once; save to update mirrored devices.
