#!/usr/bin/python3
"""Casos de Decimal julgados pelo módulo decimal do Python (contexto de 400 dígitos, sem
arredondar nada no caminho). Uso: gerar_casos_decimal.py SEMENTE QUANTIDADE

Cada linha, campos separados por tabulação:
  texto  ENTRADA                     ESPERADO
  double REPR_DO_DOUBLE              ESPERADO
  quant  A  ESCALA  MODO             ESPERADO
  soma|sub|mul  A  B                 ESPERADO
  div    A  B  ESCALA  MODO          ESPERADO
  cmp    A  B                        -1 | 0 | 1
  pdouble A                          REPR de float(A)
ESPERADO é a escrita em ponto fixo (format(d, 'f')) ou ERR quando o valor deve ser recusado.

O que é nosso, e não do Python, fica nas duas regras abaixo (representavel e a sintaxe estrita
sem espaços nem '_'); o resto, leitura, contas e arredondamentos, é do módulo decimal.
"""
import decimal
import random
import struct
import sys
from decimal import Decimal

CTX = decimal.Context(prec=400, Emax=10**6, Emin=-10**6, traps=[decimal.InvalidOperation])
decimal.setcontext(CTX)
LIMITE = 10**38
MODOS = {"HALF_UP": decimal.ROUND_HALF_UP, "HALF_EVEN": decimal.ROUND_HALF_EVEN,
         "DOWN": decimal.ROUND_DOWN}


def representavel(d, reduzir=True):
    """Nosso Decimal: até 38 dígitos, escala 0..38, expoente positivo levado ao coeficiente;
    se não couber, zeros à direita podem ser tirados (valor exato, escala menor)."""
    if not d.is_finite():
        return "ERR"
    sinal, digitos, exp = d.as_tuple()
    coef = int("".join(map(str, digitos)))
    escala = -exp
    if coef == 0:
        return format(Decimal(0).scaleb(-min(max(escala, 0), 38)), "f")
    if escala < -80 or escala > 10000:
        return "ERR"  # não há como caber em 38 dígitos (e 10**-escala seria enorme)
    if escala < 0:
        coef *= 10 ** (-escala)
        escala = 0
    while reduzir and escala > 0 and (escala > 38 or coef >= LIMITE) and coef % 10 == 0:
        coef //= 10
        escala -= 1
    if escala > 38 or coef >= LIMITE:
        return "ERR"
    return format(Decimal((sinal, tuple(int(c) for c in str(coef)), -escala)), "f")


def digitos(n):
    return "".join(random.choice("0123456789") for _ in range(n))


def numero(max_int=19, max_frac=12):
    inteiro = digitos(random.randint(1, max_int)).lstrip("0") or "0"
    frac = random.randint(0, max_frac)
    s = inteiro + ("." + digitos(frac) if frac else "")
    return ("-" if random.random() < 0.4 else "") + s


def texto_aleatorio():
    r = random.random()
    if r < 0.05:
        return random.choice(["NaN", "-NaN", "sNaN", "Infinity", "-Inf", "inf", "", ".", "-", "+",
                              "e5", "1e", "1e+", "--1", "1..2", "1.2.3", "0x10", "1,5"])
    s = random.choice(["", "", "-", "+"])
    s += digitos(random.choice([0, 1, 1, 2, 3, 5, 10, 20, 30, 38, 39, 45]))
    if random.random() < 0.6:
        s += "." + digitos(random.choice([0, 1, 2, 3, 6, 10, 20, 38, 39, 45]))
    if random.random() < 0.3:
        s += random.choice("eE") + random.choice(["", "+", "-"]) + str(random.randint(0, 60))
    if random.random() < 0.1:
        i = random.randint(0, len(s))
        s = s[:i] + random.choice(" _xa+-.eE,") + s[i:]
    return s


def esperado_texto(s):
    if any(c.isspace() or c == "_" for c in s):
        return "ERR"  # o Python aceita espaços em volta e '_' entre dígitos; nós não
    try:
        d = Decimal(s)
    except decimal.InvalidOperation:
        return "ERR"
    return representavel(d)


def main():
    semente = int(sys.argv[1])
    n = int(sys.argv[2])
    random.seed(semente)
    saida = []
    for _ in range(n):
        s = texto_aleatorio()
        saida.append(("texto", s, esperado_texto(s)))
    for _ in range(n):
        r = random.random()
        if r < 0.4:
            x = round(random.uniform(-1e6, 1e6), random.randint(0, 6))
        elif r < 0.7:
            x = random.uniform(-1, 1) * 10 ** random.randint(-45, 45)
        else:
            x = struct.unpack("<d", random.getrandbits(64).to_bytes(8, "little"))[0]
        rep = repr(x)
        esp = representavel(Decimal(rep)) if x == x and abs(x) != float("inf") else "ERR"
        saida.append(("double", rep, esp))
    for _ in range(n):
        a = numero(random.choice([5, 19, 30]), random.choice([4, 12, 20]))
        escala = random.randint(0, 14)
        modo = random.choice(list(MODOS))
        # Metade dos casos com empate exato na casa cortada, o ponto onde os modos diferem.
        if random.random() < 0.5:
            inteiro, _, frac = a.partition(".")
            a = inteiro + "." + (frac + digitos(escala))[:escala] + "5"
        if representavel(Decimal(a)) == "ERR":
            continue
        try:
            q = Decimal(a).quantize(Decimal(1).scaleb(-escala), rounding=MODOS[modo])
            esp = representavel(q, reduzir=False)
        except decimal.InvalidOperation:
            esp = "ERR"
        saida.append(("quant", a, str(escala), modo, esp))
    for op in ("soma", "sub", "mul"):
        for _ in range(n):
            if random.random() < 0.15:
                # Perto do limite e com zeros à direita: o resultado exato passa de 38 dígitos
                # (ou de 128 bits) e só cabe tirando zeros da escala.
                a = random.choice(["", "-"]) + "9" * random.randint(15, 37) + "." + "0" * random.randint(1, 25)
                b = random.choice(["", "-"]) + digitos(random.randint(1, 20)).lstrip("0") + "1." + "0" * random.randint(1, 25)
            elif op == "mul":
                a, b = numero(19, 10), numero(19, 10)
            else:
                a, b = numero(random.choice([10, 38]), 10), numero(random.choice([10, 38]), 10)
            # As parcelas entram na forma que o nosso Decimal guarda (zeros além de 38 dígitos
            # já tirados na leitura), para que as duas contas partam dos mesmos números.
            a, b = representavel(Decimal(a)), representavel(Decimal(b))
            if a == "ERR" or b == "ERR":
                continue
            da, db = Decimal(a), Decimal(b)
            r = da + db if op == "soma" else (da - db if op == "sub" else da * db)
            saida.append((op, a, b, representavel(r)))
    for _ in range(n):
        a = numero(random.choice([3, 10, 19, 30]), random.choice([0, 2, 8, 15]))
        b = numero(random.choice([1, 3, 10, 19]), random.choice([0, 2, 8, 15]))
        if random.random() < 0.02:
            b = "0"
        escala = random.choice([0, 1, 2, 4, 8, 20, 38])
        modo = random.choice(list(MODOS))
        if representavel(Decimal(a)) == "ERR" or representavel(Decimal(b)) == "ERR":
            continue
        db = Decimal(b)
        if db == 0:
            esp = "ERR"
        else:
            # 400 dígitos de quociente: uma sequência de 0 ou 9 tão longa que mudasse o
            # arredondamento na casa 38 não existe para divisores destes tamanhos.
            q = (Decimal(a) / db).quantize(Decimal(1).scaleb(-escala), rounding=MODOS[modo])
            esp = representavel(q, reduzir=False)
        saida.append(("div", a, b, str(escala), modo, esp))
    for _ in range(n):
        a = numero(random.choice([2, 19]), random.choice([0, 3, 12]))
        if random.random() < 0.3:
            b = a + "0" * random.randint(0, 5) if "." in a else a + "." + "0" * random.randint(1, 5)
        else:
            b = numero(random.choice([2, 19]), random.choice([0, 3, 12]))
        c = Decimal(a).compare(Decimal(b))
        saida.append(("cmp", a, b, str(int(c))))
    for _ in range(n):
        a = numero(random.choice([1, 10, 19, 38]), random.choice([0, 2, 10, 30]))
        if representavel(Decimal(a)) == "ERR":
            continue
        saida.append(("pdouble", a, repr(float(Decimal(a)))))
    sys.stdout.write("".join("\t".join(c) + "\n" for c in saida))


main()
