print("Vembrio Studio")
