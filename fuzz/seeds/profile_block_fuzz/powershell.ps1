$env:MIRAP_API_KEY = 'sk-it''s'
