// GET por HTTP/HTTPS (libcurl) para os serviços que falam com endereços de fora (consulta de
// CNPJ, mensagens do Portal): tempo limite, tamanho máximo da resposta e o código HTTP.
//
//   auto r = http::get(url, {"Accept: application/json"}, 8, 1 << 20);
//   if (r.situacao == http::Situacao::Respondeu && r.codigo == 200) ... r.corpo ...
//
// Sem estado; qualquer thread (cada chamada tem o seu handle).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quelta::http {

enum class Situacao {
  Respondeu,      // houve resposta HTTP (codigo e corpo valem)
  SemConexao,     // sem conexão, nome que não resolve, tempo esgotado
  GrandeDemais,   // a resposta passou de `maximo_bytes` e foi abandonada
};

struct Resposta {
  Situacao situacao = Situacao::SemConexao;
  long codigo = 0;
  std::string corpo;
};

Resposta get(const std::string& url, const std::vector<std::string>& cabecalhos, long segundos,
             size_t maximo_bytes);

// Endereço base de um serviço: a variável de ambiente quando definida, senão o padrão; sem "/"
// no fim.
std::string endereco_base(const char* variavel, const char* padrao);
// O endereço sem as "/" do fim.
std::string sem_barra_final(std::string endereco);

// Codifica um valor de consulta (application/x-www-form-urlencoded).
std::string codificar(const std::string& valor);

}  // namespace quelta::http
