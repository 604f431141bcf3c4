// CPF e CNPJ: a forma gravada (letras maiúsculas e dígitos, sem pontuação) e a conferência dos
// dígitos verificadores, inclusive do CNPJ alfanumérico (12 letras ou dígitos e 2 dígitos).
//
//   documento::normalizar("12.abc.345/01de-35") == "12ABC34501DE35";
//   documento::aviso("11144477736").empty();   // dígitos conferem: nada a avisar
//
// Funções puras, de qualquer thread.
#pragma once

#include <string>
#include <string_view>

namespace quelta::documento {

// Só as letras ASCII (em maiúsculas) e os dígitos de s; pontuação, espaços e o resto saem.
std::string normalizar(std::string_view s);
// Forma de CPF: 11 dígitos.
bool forma_cpf(std::string_view s);
// Forma de CNPJ: 12 letras maiúsculas ou dígitos seguidos de 2 dígitos (o numérico é o caso em
// que os 12 primeiros também são dígitos).
bool forma_cnpj(std::string_view s);
// Verdadeiro quando os dígitos verificadores do CPF ou CNPJ (já na forma) conferem e o número
// não é uma repetição de um só dígito.
bool digitos_conferem(std::string_view s);
// O aviso para o usuário quando o CPF ou CNPJ na forma não confere; vazio quando confere ou
// quando s não tem a forma de nenhum dos dois.
std::string aviso(std::string_view s);

}  // namespace quelta::documento
