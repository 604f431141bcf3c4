// A NF-e/NFC-e como texto INI para a biblioteca NF-e: a nota de saída com os itens, o cliente e o
// cadastro da empresa viram as seções [Identificacao], [Emitente], [Destinatario], os itens, o
// total, o pagamento e os dados adicionais; e a chave de acesso que a SEFAZ dará a essa nota.
//
//   fiscal::nfe::NotaParaEmissao n{nota, cliente, enderecos, {{item, produto}, ...}};
//   std::string ini = fiscal::nfe::montar_ini_documento(n, empresa);
//
// Funções puras sobre os registros dados (a hora de emissão sai no fuso da máquina).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/registro.hpp"

namespace quelta::fiscal::nfe {

struct ItemDaNota {
  database::Registro item;
  std::optional<database::Registro> produto;
};

struct NotaParaEmissao {
  database::Registro nota;
  std::optional<database::Registro> cliente;
  std::vector<database::Registro> enderecos_cliente;  // o primeiro é o que vai na nota
  std::vector<ItemDaNota> itens;
};

struct DocumentoNfe {
  std::string ini;
  std::string chave;  // 44 dígitos; vazia quando falta o que a compõe (UF, CNPJ, número)
};

DocumentoNfe montar_documento(const NotaParaEmissao& nota, const database::Registro& empresa);
std::string montar_ini_documento(const NotaParaEmissao& nota, const database::Registro& empresa);

// tPag da forma de pagamento gravada (comparação exata; fora da tabela, "99").
std::string codigo_pagamento(std::string_view forma);

// Dígito verificador da chave de acesso sobre os 43 primeiros dígitos (módulo 11, pesos 2 a 9
// da direita para a esquerda; resto 0 ou 1 dá 0).
int digito_chave(std::string_view quarenta_e_tres);
// Verdadeiro para 44 dígitos cujo último é o dígito dos 43 primeiros.
bool chave_valida(std::string_view chave);

}  // namespace quelta::fiscal::nfe
