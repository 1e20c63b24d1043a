return { __name = "NoNew" }
