// placeholder, replaced by the command's implementation
