// Dígitos verificadores em módulo 11. O valor de cada caractere é o seu código ASCII menos 48:
// nos dígitos dá o próprio dígito, e as letras do CNPJ alfanumérico valem de 17 ('A') a 42 ('Z'),
// como manda a regra da Receita; por isso um só cálculo serve aos dois CNPJs.
#include "core/comum/documento.hpp"

#include <algorithm>

namespace quelta::documento {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }
bool maiuscula(char c) { return c >= 'A' && c <= 'Z'; }

// Dígito verificador dos n primeiros caracteres de s, com pesos de 2 a `peso_maximo` da direita
// para a esquerda, recomeçando em 2 depois do máximo (CPF: sem recomeço; CNPJ: máximo 9).
int verificador(std::string_view s, size_t n, int peso_maximo) {
  int soma = 0, peso = 2;
  for (size_t i = n; i-- > 0;) {
    soma += (s[i] - '0') * peso;
    peso = peso == peso_maximo ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

}  // namespace

std::string normalizar(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c >= 'a' && c <= 'z') r.push_back(static_cast<char>(c - 32));
    else if (digito(c) || maiuscula(c)) r.push_back(c);
  }
  return r;
}

bool forma_cpf(std::string_view s) { return s.size() == 11 && std::all_of(s.begin(), s.end(), digito); }

bool forma_cnpj(std::string_view s) {
  return s.size() == 14 &&
         std::all_of(s.begin(), s.begin() + 12, [](char c) { return digito(c) || maiuscula(c); }) &&
         digito(s[12]) && digito(s[13]);
}

bool digitos_conferem(std::string_view s) {
  size_t corpo;
  int peso_maximo;
  if (forma_cpf(s)) {
    corpo = 9;
    peso_maximo = 11;  // CPF: 10..2 e 11..2, sem recomeço
  } else if (forma_cnpj(s)) {
    corpo = 12;
    peso_maximo = 9;
  } else {
    return false;
  }
  // "000.000.000-00", "11111111111111": os dígitos fecham a conta, mas o número não existe.
  if (std::all_of(s.begin(), s.end(), [&](char c) { return c == s[0]; })) return false;
  return verificador(s, corpo, peso_maximo) == s[corpo] - '0' &&
         verificador(s, corpo + 1, peso_maximo) == s[corpo + 1] - '0';
}

std::string aviso(std::string_view s) {
  if (digitos_conferem(s)) return "";
  if (forma_cpf(s)) return "CPF com dígitos verificadores inválidos; confira o número.";
  if (forma_cnpj(s)) return "CNPJ com dígitos verificadores inválidos; confira o número.";
  return "";
}

}  // namespace quelta::documento
