"""Prints a message's recipient, subject, text and attachments (name, type, base64 of the bytes)
as JSON, read with Python's own MIME parser."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
out = {"to": str(message["To"] or ""), "subject": str(message["Subject"] or ""), "text": "", "attachments": []}
for part in message.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        out["attachments"].append({"name": part.get_filename(), "type": part.get_content_type(),
                                   "bytes": base64.b64encode(part.get_payload(decode=True)).decode()})
    elif part.get_content_type() == "text/plain":
        out["text"] = part.get_content()
print(json.dumps(out))
