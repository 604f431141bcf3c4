#!/usr/bin/python3
"""Juiz das datas e instantes: datetime do Python. Lê um JSON em argv[1] com
  "textos": textos ISO -> "texto<TAB>armazenado<TAB>isoformat" ou "texto<TAB>ERR"
  "micros": microssegundos desde 1970 UTC -> "micros<TAB>armazenado"
  "dias": dias desde 1970 -> "dias<TAB>YYYY-MM-DD<TAB>weekday()"
Só a forma estendida (com hífens) interessa; a básica ("20240101"), que o Python também lê,
é recusada por nós e fica fora da lista."""
import json
import sys
from datetime import date, datetime, timedelta, timezone

pedido = json.loads(sys.argv[1])
EPOCA = datetime(1970, 1, 1)
for t in pedido.get("textos", []):
    try:
        d = datetime.fromisoformat(t)
        if d.tzinfo is not None:
            d = d.astimezone(timezone.utc)
        gravado = d.replace(tzinfo=None).isoformat(sep=" ", timespec="microseconds")
        print(f"{t}\t{gravado}\t{d.isoformat()}")
    except (ValueError, OverflowError):
        print(f"{t}\tERR")
for m in pedido.get("micros", []):
    # strftime('%Y') não completa anos < 1000 com zeros; isoformat completa.
    d = EPOCA + timedelta(microseconds=m)
    print(f"{m}\t{d.isoformat(sep=' ', timespec='microseconds')}")
for n in pedido.get("dias", []):
    d = date(1970, 1, 1) + timedelta(days=n)
    print(f"{n}\t{d.isoformat()}\t{d.weekday()}")
