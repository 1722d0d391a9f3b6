mkdir board
