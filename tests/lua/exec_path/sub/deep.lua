return {depth = 2}
