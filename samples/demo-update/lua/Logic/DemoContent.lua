-- What this content says about itself: the script the update package to 1.0.2 brings.
return {version = "1.0.2", origin = "downloaded from the update service"}
