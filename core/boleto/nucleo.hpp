// Aritmética do boleto que é igual para todo banco: código de barras de 44 dígitos, DV geral,
// fator de vencimento, campo de valor, linha digitável de 47 dígitos e os módulos 10 e 11.
//
//   std::string barras = montar_codigo_barras("341", Data(2025, 3, 10),
//                                             Decimal::de_texto("150.00"), campo_livre);
//   std::string linha = linha_digitavel(barras);   // "34191.09008 00000.160051 ..."
//
// Funções puras, sem banco de dados e sem estado: podem ser chamadas de qualquer thread.
// Toda falha é BoletoError, com a frase para o usuário.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/boleto/erros.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"

namespace quelta::boleto {

// Dia zero do fator de vencimento (1997-10-07).
extern const Data BASE_FATOR;
// Código da moeda real, posição 4 do código de barras.
inline constexpr std::string_view MOEDA_REAL = "9";

// Os dígitos decimais da forma escrita do valor, na ordem (o resto é descartado).
std::string apenas_digitos(std::string_view valor);
std::string apenas_digitos(int64_t valor);
std::string apenas_digitos(const Decimal& valor);

// Exatamente `tamanho` dígitos: só os dígitos do valor; passando de `tamanho`, ficam os da
// direita; depois zeros à esquerda. É a forma de todo campo numérico formatado do boleto.
std::string num(std::string_view valor, int tamanho);
std::string num(int64_t valor, int tamanho);

// Os dígitos de um identificador digitado (agência, conta, carteira, convênio, código do
// beneficiário): dígitos e pontos de agrupamento, com espaços nas pontas. Vazio, hífen, letra ou
// qualquer outro caractere é BoletoError nomeando `campo`: "0057-1" digitado com o dígito
// verificador viraria outra agência, que passaria em todo DV.
std::string digitos_do_identificador(std::string_view valor, std::string_view campo);

// Como num, para números que identificam algo (agência, conta, convênio, código do
// beneficiário, carteira, sequencial, nosso número): o texto passa por digitos_do_identificador,
// e o corte à esquerda que descartaria um dígito diferente de zero é recusado com BoletoError,
// nomeando `campo` (zeros à esquerda podem cair).
std::string num_estrito(std::string_view valor, int tamanho, std::string_view campo);
std::string num_estrito(int64_t valor, int tamanho, std::string_view campo);

// Fator de vencimento 1000-9999 (volta a 1000 depois de 9999; datas antes de 03/07/2000 são
// recusadas). Um instante conta pela data gravada, sem mudança de fuso.
int fator_vencimento(const Data& vencimento);
int fator_vencimento(const Instante& vencimento);

// Campo de valor: 10 dígitos em centavos, arredondado a 2 casas HALF_UP. Recusa valor negativo
// e valor que não cabe nos 10 dígitos (R$ 100.000.000,00 ou mais). Ausente conta como zero.
std::string centavos(const Decimal& valor);
std::string centavos(double valor);
std::string centavos(const std::optional<Decimal>& valor);

// Dígito do módulo 10 (pesos 2, 1, 2, ... da direita), 0-9.
int modulo10(std::string_view digitos);
// DV geral do código de barras sobre os 43 dígitos sem ele (módulo 11, pesos 2-9), 1-9.
int modulo11_barras(std::string_view digitos);
// Módulo 11 dos bancos: pesos 2..peso_maximo da direita, ciclando; resto 0 dá `resto_zero`,
// resto 1 dá `resto_um`, outro resto r dá 11 - r. Texto, porque há banco que usa letra.
std::string modulo11(std::string_view digitos, int peso_maximo = 9,
                     std::string_view resto_zero = "0", std::string_view resto_um = "0");

// Código de barras de 44 dígitos: banco(3), moeda, DV geral, fator(4), valor(10), campo livre(25).
std::string montar_codigo_barras(std::string_view codigo_banco, const Data& vencimento,
                                 const Decimal& valor, std::string_view campo_livre);
std::string montar_codigo_barras(std::string_view codigo_banco, const Instante& vencimento,
                                 const Decimal& valor, std::string_view campo_livre);

// Linha digitável a partir do código de barras: formatada (54 caracteres, como se grava e
// imprime) ou os 47 dígitos juntos.
std::string linha_digitavel(std::string_view codigo_barras, bool formatada = true);

// Verdadeiro quando o texto tem 44 dígitos e o DV geral confere. Não diz nada do layout do
// campo livre: um campo livre montado errado também passa.
bool conferir(std::string_view codigo_barras);

}  // namespace quelta::boleto
