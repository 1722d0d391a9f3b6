mkdir images
